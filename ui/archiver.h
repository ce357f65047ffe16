// "Run Tarvik": starts the archiver registered on the machine with this file.
#pragma once

bool RunArchiver(); // true when the archiver was started
