#pragma once
// The program's names and version as text, so the tests build the titles, store names and paths
// they expect from the one place the program takes them from (src/product).

#include "product/identity.h"
#include "product/version.h"

#include <QString>

struct ProductText
{
    QString organization = QString::fromUtf8(product::kOrganization);
    QString application = QString::fromUtf8(product::kApplication);
    QString domain = QString::fromUtf8(product::kDomain);
    QString productName = QString::fromUtf8(product::kProductName);
    QString makerName = QString::fromUtf8(product::kMakerName);
    QString brand = QString::fromUtf8(product::kBrand);
    QString version = QString::fromUtf8(product::kVersion);
    // The settings file and the master key file lie below the settings folder as this stem with
    // ".ini" and ".masterkey".
    QString settingsStem = organization + QLatin1Char('/') + application;
};

inline const ProductText &productText()
{
    static const ProductText text;
    return text;
}
