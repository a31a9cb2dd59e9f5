cn font
