#pragma once

// The most elements each list the till reads may hold: a busy shop's largest real answer with a wide
// margin. An answer past one is refused before anything is built from it.

#include <cstddef>

namespace orvia::answer_bounds {

inline constexpr std::size_t kVentas = 200'000;               // sales in one history answer
inline constexpr std::size_t kLineasPorVenta = 2'000;         // lines of one sale
inline constexpr std::size_t kLineasDelHistorial = 2'000'000; // lines of all the sales of an answer
inline constexpr std::size_t kCuentas = 50'000;               // credit accounts
inline constexpr std::size_t kBeneficiariosPorCuenta = 2'000;
inline constexpr std::size_t kZonas = 500;
inline constexpr std::size_t kMesas = 10'000; // in all the zones, and again without one
inline constexpr std::size_t kCategorias = 5'000;
inline constexpr std::size_t kProductos = 200'000; // in all the categories
inline constexpr std::size_t kImpresorasCocina = 1'000;

} // namespace orvia::answer_bounds
