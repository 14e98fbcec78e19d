#pragma once

// Where a controller stands and whether the rooms are laid out, read on the
// data module's scratch dataset (left closed).

// The controller's line, and the building of that line; 0 when there is none.
int CtrlClientId(int ctrlId);
int CtrlBuildId(int ctrlId);

// True when rooms, their entry readers and their exit readers are all
// filled in: the presence and extended attendance reports need them.
bool ZonesConfigured();
