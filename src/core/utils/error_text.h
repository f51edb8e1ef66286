#pragma once

#include <QString>
#include <exception>

namespace orvia {

// The message of a thrown error, for the failure texts that carry it (what() is UTF-8 here).
inline QString whatText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace orvia
