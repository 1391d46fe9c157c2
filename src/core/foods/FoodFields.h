// The seven fields of a food record: names, field object names, kinds and display widths.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace pastimo {

// In the order of the record, which is also the order of the grid columns.
enum class FoodField : int { Alimento, Edibile, Acqua, Proteine, Lipidi, Carboidrati, Kcal100 };

inline constexpr int foodFieldCount = 7;
inline constexpr int foodNumberCount = 6;
// The longest name a record keeps, in UTF-16 code units.
inline constexpr int foodNameMaxLength = 255;

inline constexpr std::array<FoodField, foodFieldCount> allFoodFields = {
    FoodField::Alimento, FoodField::Edibile,     FoodField::Acqua,  FoodField::Proteine,
    FoodField::Lipidi,   FoodField::Carboidrati, FoodField::Kcal100};

struct FoodFieldInfo
{
    const char *name;       // column name in the database and title in the grids
    const char *objectName; // name of the field object on the main window
    bool isNumber;
    int displayWidth; // in characters, by which the grids size their columns
};

inline constexpr std::array<FoodFieldInfo, foodFieldCount> foodFieldInfos = {{
    {"Alimento", "alimentiAlimento", false, 255},
    {"%edibile", "alimentiedibile", true, 10},
    {"Acqua", "alimentiAcqua", true, 10},
    {"Proteine", "alimentiProteine", true, 10},
    {"Lipidi", "alimentiLipidi", true, 10},
    {"Carboidrati", "alimentiCarboidrati", true, 10},
    {"kcal100", "alimentikcal100", true, 10},
}};

constexpr int fieldIndex(FoodField field)
{
    return static_cast<int>(field);
}
constexpr const FoodFieldInfo &fieldInfo(FoodField field)
{
    return foodFieldInfos[static_cast<std::size_t>(field)];
}
constexpr bool isNumberField(FoodField field)
{
    return field != FoodField::Alimento;
}
// Position of a number field among the six numbers (Edibile is 0).
constexpr std::size_t numberIndex(FoodField field)
{
    return static_cast<std::size_t>(field) - 1;
}
inline QString fieldName(FoodField field)
{
    return QString::fromLatin1(fieldInfo(field).name);
}

// The field of that name, letters compared without regard to case.
std::optional<FoodField> findFoodField(QStringView name);

// The values of one record; nullopt is a null field.
struct FoodValues
{
    std::optional<QString> name;
    std::array<std::optional<double>, foodNumberCount> numbers;

    bool operator==(const FoodValues &) const = default;
};

} // namespace pastimo
