// The one error a broken scene, template, level or list file gives.
#pragma once

#include <stdexcept>

namespace kerbside {

// A scene that cannot be loaded: the message names the file, the object, the behaviour and the
// field, and what was expected.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kerbside
