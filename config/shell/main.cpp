// PeekoraConf, the configuration tool.
#include <QApplication>

#include "CPeekoraConfApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Run gets the arguments without the program's name, and its result is the exit status.
    return peekora::conf::CPeekoraConfApp().Run(QApplication::arguments().mid(1));
}
