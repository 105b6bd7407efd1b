#pragma once

#include <QtGlobal>

// The status codes the library's exports and its dispatch interfaces return, numbered as
// containers of these controls know them.
namespace HResult {

constexpr qint32 Ok = 0;
constexpr qint32 False = 1;
constexpr qint32 NoInterface = qint32(0x80004002);
constexpr qint32 Pointer = qint32(0x80004003);
constexpr qint32 ClassNotAvailable = qint32(0x80040111);
constexpr qint32 MemberNotFound = qint32(0x80020003);
constexpr qint32 TypeMismatch = qint32(0x80020005);
constexpr qint32 UnknownName = qint32(0x80020006);
constexpr qint32 Exception = qint32(0x80020009);
constexpr qint32 Overflow = qint32(0x8002000A);
constexpr qint32 BadParamCount = qint32(0x8002000E);
constexpr qint32 ParamNotOptional = qint32(0x8002000F);

inline bool succeeded(qint32 hr)
{
    return hr >= 0;
}

} // namespace HResult
