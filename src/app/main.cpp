#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "dialogs/widgetprompts.h"

int main(int argc, char *argv[])
{
    TalvaneApp::setSettingsIdentity();
    WidgetPrompts prompts;
    Prompts::setDefault(&prompts);
    int code = -1;
    {
        TalvaneApp app(argc, argv);
        Q_INIT_RESOURCE(dialogs);
        Q_INIT_RESOURCE(toolbar);
        code = app.runEditor([] { return std::make_unique<TalvaneWidget>(); });
    }
    Prompts::setDefault(nullptr);
    return code;
}
