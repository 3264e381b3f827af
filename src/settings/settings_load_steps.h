// The settings load between its preparation and its closing steps: every
// step in the suite's fixed order, from the reset of the members the load
// owns to the address list columns.
#pragma once

class TDbDataSet;
class TSettings;

// An error outside the silent steps ends the run at its step and leaves it
// to the caller; the members of the steps before it keep their new values,
// those of the steps after it their reset or previous ones.
void RunLoadSteps(TSettings &settings, TDbDataSet &cursor);
