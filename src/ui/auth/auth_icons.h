#pragma once

// Line icons of the login screens, drawn in code so they take any colour and size.

#include <QColor>
#include <QIcon>

namespace orvia {

enum class AuthIcon { Envelope, Lock, Eye, EyeOff, Gear, Store, Storefront, NetworkSettings };

QIcon authIcon(AuthIcon kind, const QColor& color, int size = 24);

} // namespace orvia
