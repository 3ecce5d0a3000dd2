// Included first by every layer of decoder/mtl/: the layers are headers of
// one translation unit, decoder/mirtal.cpp, which defines QM_MIRTAL_ENGINE
// before it includes them in order.
#ifndef QM_MIRTAL_ENGINE
#error "decoder/mtl/ holds the layers of decoder/mirtal.cpp: include them only there"
#endif
