#pragma once

#include "editor/panel.h"
#include "editor/scaled_editor.h"
#include "plugin/klonkar_processor.h"

using KlonkarEditor = ScaledEditor<KlonkarPanel, KlonkarProcessor>;
