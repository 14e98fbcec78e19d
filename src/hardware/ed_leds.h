#pragma once

// The indication profile editor (opened by the profile list and, read-only,
// by the controller editor's ">>" button).

// Shows the profile ledId without letting it be changed.
void ShowViewLedsForm(int ledId);
