// Must not compile in the class library or a program.
#include <QWidget>

int layering_probe_qt;
