#pragma once

#include <QUuid>

// The classes of the helper library mutelibrary besides the program's own (whose controls there
// answer no interface at all): sentence editors that each leave out one interface the program
// calls a control through.
namespace MuteLibrary {

constexpr QUuid EditorWithoutItsInterface(0x5E1D0001, 0x6A2B, 0x4C3D, 0x8E, 0x4F, 0x50, 0x61, 0x72, 0x83,
                                          0x94, 0xA5);
constexpr QUuid EditorWithoutDispatch(0x5E1D0002, 0x6A2B, 0x4C3D, 0x8E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94,
                                      0xA5);
constexpr QUuid EditorWithoutEvents(0x5E1D0003, 0x6A2B, 0x4C3D, 0x8E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94,
                                    0xA5);
constexpr QUuid EditorWithoutPersistence(0x5E1D0004, 0x6A2B, 0x4C3D, 0x8E, 0x4F, 0x50, 0x61, 0x72, 0x83, 0x94,
                                         0xA5);

} // namespace MuteLibrary
