// factories: being written
