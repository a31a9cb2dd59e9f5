jp font
