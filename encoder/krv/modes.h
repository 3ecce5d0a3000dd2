// The modes as the engine uses them: a traits type for each entry of the
// list (krv_mode_list.h), the table a mode's run loops read, and the selection
// from the selectors to a mode.
#pragma once
#include "layer.h"

#include <utility>

#include "../krv_mode_list.h"

namespace {

using qm::krv::Blocks;
using qm::krv::Derived;

// The traits of the mode (SRC, DST); a pair the list lacks does not compile.
template <int SRC, int DST> struct Mode {
    static constexpr int index = qm::krv::listed_mode(SRC, DST);
    static_assert(index >= 0, "not a mode of the list in krv_mode_list.h");
    static constexpr int src = SRC, dst = DST;
    static constexpr bool converts = qm::krv::modes[index].converts;
    static constexpr Blocks blocks = qm::krv::modes[index].blocks;
    static constexpr Derived table = qm::krv::modes[index].table;
};

template <int I> using ModeAt = Mode<qm::krv::modes[I].src, qm::krv::modes[I].dst>;

// Returns the table that mode M's run loops read (built at the first call),
// null for a mode without one.
template <class M> [[gnu::always_inline]] inline const uint32_t *derived_table() {
    if constexpr (M::table == Derived::by_pair)
        return coded_table<M::src, M::dst>();
    else if constexpr (M::table == Derived::by_scalar)
        return ucs_table<M::dst>();
    else {
        static_assert(M::table == Derived::none);
        return nullptr;
    }
}

// Calls f.template operator()<M>() with the traits M of the mode that the
// selectors name; returns false, without calling f, when they name none.
template <class F> bool with_mode(int src, int dst, F &&f) {
    return [&]<int... I>(std::integer_sequence<int, I...>) {
        return ((src == qm::krv::modes[I].src && dst == qm::krv::modes[I].dst
                     ? (f.template operator()<ModeAt<I>>(), true)
                     : false) ||
                ...);
    }
    (std::make_integer_sequence<int, qm::krv::mode_count>{});
}

} // namespace
