#pragma once

// The controller editor and its kind chooser (opened by the controller list).

// "Выберите вид контроллера": 1..5 for the kinds 0..4, 0 when closed.
int ShowCtrlKindForm();
// A new controller of this kind on this line; returns its id, 0 when none was
// saved.
int ShowNewCtrlForm(int kind, int clientId);
// An existing controller; the caller re-reads its list afterwards.
void ShowEdCtrlForm(int kind, int ctrlId);
