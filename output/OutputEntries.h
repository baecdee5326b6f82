// Saving and sending the page (router actions). 1 when nothing was saved or sent, 2 when it was;
// the snapshot answers 2 whenever the tab has a browser, written or refused.
#pragma once

#include <string>

int SaveTestSnapshot(int browserIndex);
int SendPageByEmail(int browserIndex);
int SendPageToOneNote(int browserIndex, const std::wstring& argument);
