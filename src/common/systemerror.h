#pragma once

#include <QString>

// The reason of a failed system call as the operator reads it: in Russian
// for the reasons a file, a folder or an account gives, whatever language
// the machine's C library speaks; the system's own words, with the number,
// for any other.
QString SystemErrorText(int error);
