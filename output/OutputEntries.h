// Saving and sending the page. 1 when nothing was saved or sent, 2 when it was.
#pragma once

#include <string>

int SaveTestSnapshot(int browserIndex);
int SendPageByEmail(int browserIndex);
int SendPageToOneNote(int browserIndex, const std::wstring& argument);
