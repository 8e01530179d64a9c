# The snapshot the welcome card's picker opens.
export CELQOR_TEST_PICK=$TESTDATA/dump/v5_random_histograms.bin
