kr font
