// The toolbar's links to the product's web pages (help in a new tab, home and update in the same
// one). Always 2: the command is handled even when nothing could be opened.
#pragma once

int OpenHelpPage(int browserIndex);
int OpenUpdatePage(int browserIndex);
int OpenHomePage(int browserIndex);
