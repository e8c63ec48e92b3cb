#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

class QLabel;
class QWidget;

// The one look shared by every window of the program: colours, fonts, and the conversion
// from dialog units (the layout grid the windows are drawn on) to pixels. Main thread only.
namespace wizard {

// Window backgrounds and the background of group boxes, labels and check boxes.
QColor PanelColour();
// Text of the summary page's result labels and of the About box's links.
QColor AccentColour();

// The dialog font every control uses unless it is given one of the two below.
QFont DialogFont();
// Bold face of the group boxes' captions.
QFont HeadingFont();
// Face of the summary page's result sentence and "Save to:".
QFont BodyFont();

// Dialog units to pixels: 1 unit is 1.5 px across and 1.625 px down.
QRect dialogRect(int x, int y, int width, int height);

// Places `label` at a rectangle given in dialog units. Should its text be wider than the
// rectangle (a font other than the one the layout expects), the label widens to the right,
// as far as its window allows, rather than clip the text.
void placeLabel(QLabel* label, QRect units);

// Gives `widget` the panel background and black text, painted by the widget itself.
void usePanelBackground(QWidget* widget);

}  // namespace wizard
