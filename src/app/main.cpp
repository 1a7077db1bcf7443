#include "app/talvaneapp.h"
#include "app/talvanewidget.h"

int main(int argc, char *argv[])
{
    TalvaneApp::setSettingsIdentity();
    int code = -1;
    {
        TalvaneApp app(argc, argv);
        Q_INIT_RESOURCE(dialogs);
        Q_INIT_RESOURCE(toolbar);
        code = app.runEditor([] { return std::make_unique<TalvaneWidget>(); });
    }
    return code;
}
