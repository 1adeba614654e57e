// Every text of the package manager: error texts that the wizard shows, and
// the lines of the log.
#pragma once

namespace texts
{

// Loading the index.
inline constexpr char kOpenError[] = "Error opening file ";
// Ends in a space, as the file name is meant to follow directly. Many texts here are such
// fragments, so their outer spaces and line breaks are part of the message.
inline constexpr char kGzReadError[] = "Error reading gz file ";
inline constexpr char kMemory[] = "Memory allocation error";
inline constexpr char kDamaged[] = "Packages index file is damaged.";
// Begins with a line break, so that it starts its own line when added to an earlier message.
inline constexpr char kDuplicated[] = "\nDuplicated package ";
inline constexpr char kInIndex[] = " in packages index file";
inline constexpr char kBrokenDependence[] = "\nBroken dependence on ";
inline constexpr char kSizeTooLarge[] = "\nInvalid size of package ";
inline constexpr char kPackagePrefix[] = "\nPackage ";
// Goes between two names: the prefix above, a package, this text, then the missing dependency.
inline constexpr char kHasBroken[] = " has broken dependence on ";
inline constexpr char kCategoriesInvalid[] = "Categories description is invalid or absent";
inline constexpr char kVirtualEmpty[] = "At least one of virtual packages is empty";
inline constexpr char kFailedToFind[] = "Failed to find package ";
// One text in two literals, with a line break in the middle of the message.
inline constexpr char kNoTree[] = "Index file does not contain packages tree "
                                  "description.\nPossibly old version of index file used";
inline constexpr char kVirtualName[] = "VirtualPackage";

// Category description and sets.
inline constexpr char kInvalidLine[] = "Invalid line ";
inline constexpr char kCustomNotFound[] = "Custom category not found";
inline constexpr char kViewNotFound[] = "View category not found";
// Has a space at both ends: the keyword goes before it and the line after it.
inline constexpr char kNoKeyword[] = " keyword found in line ";
inline constexpr char kFailedToSplit[] = "Failed to split line ";
inline constexpr char kUnableToSplit[] = "Unable to split line ";
inline constexpr char kRootNotCustom[] = "Root category is not 'Custom'";
// Opens a message that the next text closes, with the category's name between them.
inline constexpr char kSectionFor[] = "Category section for ";
inline constexpr char kNotCompleted[] = " not completed";
inline constexpr char kNoBrace[] = "No '{' found in line ";
inline constexpr char kSectionNotCompleted[] = "Category section not completed";
// Differs from the text above only by the brace, which tells the two failures apart in a report.
inline constexpr char kSectionNotClosed[] = "Category section not completed (})";
inline constexpr char kContentError[] = "Section content error. Line ";
inline constexpr char kEmptyPackages[] = "Empty Packages section";
inline constexpr char kEmptyHidden[] = "Empty Hidden section";
inline constexpr char kEmptyInclude[] = "Empty Include section";
inline constexpr char kEmptyIfIncluded[] = "Empty IfIncluded section";
inline constexpr char kEmptyIfLang[] = "Empty IfLang section";
inline constexpr char kCouldNotFind[] = "Could not find package ";
inline constexpr char kInMainTree[] = " in the main tree";
inline constexpr char kInvalidSet[] = "Invalid set";
inline constexpr char kTooDeep[] = "Categories nested too deeply in line ";

// Log lines.
inline constexpr char kLogFile[] = "file='%s'\n";
// A printf format: the arguments must match in number, order and type, here one unsigned int.
inline constexpr char kLogSets[] = "Sets: %u\n";
// Takes a C string, an int and another C string. A std::string has to be passed through c_str().
inline constexpr char kLogRemoving[] = "%s : %d: removing absent package %s\n";
// The number follows "package" without a space, so package 2 reads "package2".
inline constexpr char kLogVirtualEmpty[] = "%s : %d: Virtual package%u is empty\n";
// Has no conversions and begins with a colon, so it needs a prefix printed before it.
inline constexpr char kLogVirtualOk[] = ": Virtual packages OK\n";

} // namespace texts
