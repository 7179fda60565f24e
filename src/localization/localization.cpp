// Interface texts and languages.
