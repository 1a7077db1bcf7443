// agreementshot <out.png>: renders the start-up agreement dialog as the user first sees it and
// saves the picture, for the documentation. Run through make-screenshot.
#include "dialogs/licenseagreementdlg.h"
#include "product/identity.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: agreementshot <out.png>\n");
        return 2;
    }
    LicenseAgreementDlg dlg(QString::fromUtf8(product::kProductName),
                            QString::fromUtf8(product::kMakerName),
                            QString::fromUtf8(product::kBrand));
    dlg.show();
    QApplication::processEvents();
    if (!dlg.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
