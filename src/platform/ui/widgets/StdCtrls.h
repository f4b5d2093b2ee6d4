// The standard controls, for code that wants them all at once.
#pragma once

#include <vexora/platform/ui/widgets/Bevel.h>
#include <vexora/platform/ui/widgets/Button.h>
#include <vexora/platform/ui/widgets/CheckBox.h>
#include <vexora/platform/ui/widgets/CheckListBox.h>
#include <vexora/platform/ui/widgets/ComboBox.h>
#include <vexora/platform/ui/widgets/Edit.h>
#include <vexora/platform/ui/widgets/GroupBox.h>
#include <vexora/platform/ui/widgets/Label.h>
#include <vexora/platform/ui/widgets/ListBox.h>
#include <vexora/platform/ui/widgets/PageControl.h>
#include <vexora/platform/ui/widgets/Panel.h>
#include <vexora/platform/ui/widgets/ProgressBar.h>
#include <vexora/platform/ui/widgets/RadioButton.h>
#include <vexora/platform/ui/widgets/ScrollBox.h>
#include <vexora/platform/ui/widgets/SpeedButton.h>
#include <vexora/platform/ui/widgets/TrackBar.h>
#include <vexora/platform/ui/widgets/UpDown.h>
