# The fuzz targets, one targets/<name>.cmake each.
set(OVALON_FUZZ_TARGETS bmp emf feed ico ini jpeg project registry text_layout textlines values version wmf)
