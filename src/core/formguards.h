#pragma once

// The window kit, while its callers move to the topic headers: rights and
// actions (formactions.h), the buttons that start them (actionbuttons.h),
// saves and deletes run and told (saveruns.h), an editor's pieces
// (editorkit.h) and field limits (fieldlimits.h).

#include "actionbuttons.h"
#include "activation.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "formactions.h"
#include "formhelpers.h"
#include "rights.h"
#include "saveruns.h"
#include "savekit.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>
#include <vector>
