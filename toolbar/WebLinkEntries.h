// The toolbar's links to the product's web pages. 1 when nothing was opened, 2 when it was.
#pragma once

int OpenHelpPage(int browserIndex);
int OpenUpdatePage(int browserIndex);
int OpenHomePage(int browserIndex);
