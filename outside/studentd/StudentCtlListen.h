// "qel-studentctl listen": a program registered through libqel.so that prints every callback.
#pragma once

namespace StudentCtl {

// Prints one line per callback ("OnMessage 0 Pinwell") until count callbacks have arrived
// (0: until killed). Exit status.
int Listen(int count);

}  // namespace StudentCtl
