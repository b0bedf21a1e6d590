// raster device core: being written
