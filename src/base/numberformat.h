#pragma once

#include <QChar>
#include <QString>

// The program-wide number formats, fixed when the main window is created:
// thousands separator ",", decimal separator "/", no currency string or
// decimals. Every window formats and reads numbers through them.
struct NumberFormats
{
    QChar thousandsSeparator = u',';
    QChar decimalSeparator = u'/';
    QString currencyString;
    int currencyFormat = 0;
    int negativeCurrencyFormat = 0;
    int currencyDecimals = 0;

    static const NumberFormats &program();

    // Digits grouped by three with the thousands separator; a leading "-" kept.
    QString groupDigits(const QString &plainDigits) const;
    // A number with a fixed count of fraction digits, grouped when asked.
    QString format(double value, int decimals, bool grouped = true) const;
    QString format(qint64 value, bool grouped = true) const;
    // Reads a text written in these formats (separators, Persian or
    // Arabic-Indic digits allowed); false for anything else.
    bool parse(const QString &text, double *value) const;
    // The text without group separators and with "." as the decimal point.
    QString plain(const QString &text) const;
};
