#pragma once
// The program's icon on every window: the PNG sizes compiled in (":/icons/kelvora-N.png"),
// each read only when a size is asked for, and read as PNG by name. Reading them through
// QIcon's own file engine would make Qt load every image format plugin to probe them, at
// every start.
#include <QIcon>

QIcon ProgramIcon();
