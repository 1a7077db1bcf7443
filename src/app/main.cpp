#include "app/talvaneapp.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    TalvaneApp::setSettingsIdentity();
    int code = -1;
    {
        TalvaneApp app(argc, argv);
        Q_INIT_RESOURCE(dialogs);
        code = app.runEditor([] {
            // Stands in for the main window while it is being built.
            auto window = std::make_unique<QWidget>();
            window->setWindowTitle(QStringLiteral("Voxmere话术编辑器"));
            auto *layout = new QVBoxLayout(window.get());
            layout->addWidget(new QLabel(QStringLiteral("Voxmere话术编辑器 1.0.17")));
            window->resize(480, 240);
            return window;
        });
    }
    return code;
}
