// The one 3-vector of the program and the box of two of them, in the scene's
// axes (x east, y up, z south; units of 10 m). One type, two precisions: the
// store keeps its points in float, the layout of an OpenGL vertex array
// (block::MeshPoint, block::RowBox); the camera works in double, as GL's
// matrices are formed (plot::Vec3, plot::SceneBox).
#pragma once

#include <algorithm>
#include <limits>

namespace korvale::base {

template <typename T>
struct Vector3 {
    T x = T(0);
    T y = T(0);
    T z = T(0);
};

template <typename T>
struct Box3 {
    Vector3<T> Min;
    Vector3<T> Max;

    /// The box of no point: Min above Max on every axis (+inf, -inf).
    static constexpr Box3 Empty() noexcept
    {
        constexpr T inf = std::numeric_limits<T>::infinity();
        return {{inf, inf, inf}, {-inf, -inf, -inf}};
    }
    /// True for a box of no point (and one with NaN bounds).
    bool IsEmpty() const noexcept { return !(Min.x <= Max.x); }
    /// Grows the box to hold other as well.
    void Add(const Box3& other) noexcept
    {
        Min = {std::min(Min.x, other.Min.x), std::min(Min.y, other.Min.y), std::min(Min.z, other.Min.z)};
        Max = {std::max(Max.x, other.Max.x), std::max(Max.y, other.Max.y), std::max(Max.z, other.Max.z)};
    }
};

}  // namespace korvale::base
