#pragma once

// Boost 1.74's asio uses std::exchange without including <utility>; g++ 12 in C++20 mode
// needs it first. Every user of asio includes this header instead of boost/asio.hpp.
#include <utility>

#include <boost/asio.hpp>
