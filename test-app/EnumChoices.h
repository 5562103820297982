// Choice lists over the library's enumerations: each entry shows the
// enumeration's text form and carries its number, which is what the tools
// and modules report and take.
#pragma once

#include <QComboBox>
#include <QString>

#include <initializer_list>
#include <string>

namespace KyraxLibraryTest {

template <typename Enum>
void fillChoices(QComboBox* combo, std::initializer_list<Enum> values, std::string (*toString)(Enum))
{
    combo->clear();
    for (Enum value : values)
        combo->addItem(QString::fromStdString(toString(value)), static_cast<int>(value));
}

// Selects the entry carrying `number`; a number the list does not offer (a
// tool that could not answer reports -1) leaves the list without a choice.
inline void chooseNumber(QComboBox* combo, int number)
{
    combo->setCurrentIndex(combo->findData(number));
}

template <typename Enum>
Enum chosen(const QComboBox* combo)
{
    return static_cast<Enum>(combo->currentData().toInt());
}

} // namespace KyraxLibraryTest
