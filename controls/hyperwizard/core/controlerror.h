#pragma once

#include <stdexcept>

// The control library has no error handlers of its own: bad input reaches the caller as one
// of the platform's numbered errors, carried by this exception.
class ControlError : public std::runtime_error
{
public:
    enum : int
    {
        Overflow = 6,
        SubscriptOutOfRange = 9,
        TypeMismatch = 13,
        InvalidPropertyValue = 380,
        SetNotSupportedAtRuntime = 382,
        SetNotPermitted = 387,
    };

    explicit ControlError(int number) : std::runtime_error(describe(number)), m_number(number) {}

    int number() const { return m_number; }

    static const char *describe(int number)
    {
        switch (number) {
        case Overflow:
            return "Overflow";
        case SubscriptOutOfRange:
            return "Subscript out of range";
        case TypeMismatch:
            return "Type mismatch";
        case InvalidPropertyValue:
            return "Invalid property value";
        case SetNotSupportedAtRuntime:
            return "Set not supported at runtime";
        case SetNotPermitted:
            return "Set not permitted";
        default:
            return "Application-defined or object-defined error";
        }
    }

private:
    int m_number;
};
