#pragma once

class Macro;
class QWidget;

// The reports window's Export: asks for the output file, writes the selected report's customers
// (every customer's details when nothing is selected) and says how many were written. The
// report is copied first, so the list may change while the export runs.
void ExportSelectedReport(QWidget *parent, const Macro *selected);
