en font
