// Included first by every part of decoder/mtl/: the parts are the layers of
// one translation unit, decoder/mirtal.cpp, which defines QM_MIRTAL_ENGINE
// before it includes them in order.
#ifndef QM_MIRTAL_ENGINE
#error "decoder/mtl/ holds parts of decoder/mirtal.cpp: include them only there"
#endif
