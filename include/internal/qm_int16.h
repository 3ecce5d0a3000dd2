// The 16-bit arithmetic of the alternative 7-bit mappings (encoder/krv_maps.cpp
// and their inverses in decoder/mtl_maps.cpp): values are 16-bit signed
// integers, compared signed, and sums formed in int are cut back to 16 bits,
// as they would wrap with a 16-bit int.  Internal to the project: not
// installed.
#ifndef QM_INT16_H
#define QM_INT16_H

#include <cstdint>

namespace qm {

// Returns whether v lies in lo..hi, compared signed.
constexpr bool in16(int16_t v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Returns the 16-bit two's complement value of v.
constexpr int16_t w16(int v) {
    return static_cast<int16_t>(v);
}

} // namespace qm

#endif
