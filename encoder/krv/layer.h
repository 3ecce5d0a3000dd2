// Included first by every layer of encoder/krv/: the layers are headers of
// one translation unit, encoder/qorvin.cpp, which defines QM_KRV_ENGINE
// before it includes them in order.
#ifndef QM_KRV_ENGINE
#error "encoder/krv/ holds the layers of encoder/qorvin.cpp: include them only there"
#endif
