#pragma once
// Names of output files and folders. Output files are never overwritten: a free name is found
// and taken in the same step by creating the file empty (create-new), so two threads or
// processes looking in one folder at once always get different names. Paths of MAX_PATH
// characters or more are never returned.

#include <string>

#include "SString.h"

// Reserves folder/name.extension, else folder/name(1).extension ... name(65534).extension,
// and returns the reserved path; empty when no name was reserved: too long, all taken, or a
// create failing for another reason than an existing name (a missing folder, a file standing
// where the folder should be), which ends the search at once.
SStringW MakeUniqueFilePath(SStringW folder, SStringW name, SStringW extension);
// Reserves the path itself when free, else the first free folder/title_N.ext for N = 0, 1, ...
// (title_N for a name without extension); empty when nothing could be reserved.
SStringW CreateUniqueFile(SStringW path);
// The candidates of the two numberings: folder/name.extension for n = 0, else
// folder/name(n).extension (empty for an empty folder); the path itself for n < 0, else
// folder/title_n.ext.
SStringW NumberedPath(SStringW folder, const SStringW& name, const SStringW& extension, int n);
SStringW SuffixedPath(const SStringW& path, long long n);
// The folder to write into, with a trailing separator: the base when it is a folder or free
// (then created), else base(0), base(1), ... while a file stands in the way. A refused
// creation is not reported. Empty for an empty base.
SStringW MakeOutputFolder(SStringW base);
// Creates every missing folder of the path under one process-wide lock; true when the path is
// a folder at the end. Levels made before a failure stay.
bool CreateDirTree(const SStringW& path);
bool CreateDirTreeStd(const std::wstring& path);
